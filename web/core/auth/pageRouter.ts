/** The pages' stand-in for a client-side router: every route is its own document. */
export interface PageRouter {
  /** Opens the path in place of the current entry of the history. */
  replace(path: string): void;
  /** Loads the current route afresh. */
  refresh(): void;
}

export function createPageRouter(location: () => Pick<Location, "replace" | "reload">): PageRouter {
  let navigating = false;
  return {
    replace(path) {
      navigating = true;
      location().replace(path);
    },
    // A replace already loads a fresh document; a reload on top of it would cancel that navigation.
    refresh() {
      if (!navigating) location().reload();
    },
  };
}

export const pageRouter: PageRouter = createPageRouter(() => window.location);
