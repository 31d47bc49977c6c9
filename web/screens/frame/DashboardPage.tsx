import { WebAuthGate } from "../../ui/authGates";
import { Dashboard } from "../dashboard/Dashboard";
import { AppShell } from "./AppShell";

/** The pages "/" and "/app/": the signed-in user's dashboard inside its frame. */
export function DashboardPage() {
  return (
    <WebAuthGate>
      {(user) => (
        <AppShell ownerUserId={user.id}>
          <Dashboard ownerUserId={user.id} />
        </AppShell>
      )}
    </WebAuthGate>
  );
}
