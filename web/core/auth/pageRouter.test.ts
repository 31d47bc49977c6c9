import { expect, it, vi } from "vitest";
import { createPageRouter } from "./pageRouter";

it("replaces the location, and reloads only when no navigation was started", () => {
  const location = { replace: vi.fn(), reload: vi.fn() };
  const router = createPageRouter(() => location);

  router.refresh();
  expect(location.reload).toHaveBeenCalledTimes(1);

  router.replace("/app/");
  router.refresh();
  expect(location.replace).toHaveBeenCalledWith("/app/");
  expect(location.reload).toHaveBeenCalledTimes(1);
});
