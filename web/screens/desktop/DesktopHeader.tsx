import { ExternalLink, LogOut } from "lucide-react";
import { VersionPill } from "../../ui/VersionPill";
import { ZentimoBrand } from "../../ui/ZentimoBrand";
import { iconButtonClass } from "./styles";

export function DesktopHeader({ onOpenDashboard, onLogOut }: { onOpenDashboard(): void; onLogOut(): void }) {
  return (
    <header className="flex items-center justify-between gap-2">
      <ZentimoBrand heading />
      <div className="flex items-center gap-1">
        <VersionPill />
        <button type="button" aria-label="Open dashboard" title="Open dashboard" onClick={onOpenDashboard} className={iconButtonClass}>
          <ExternalLink aria-hidden="true" className="size-4" />
        </button>
        <button type="button" aria-label="Log out" title="Log out" onClick={onLogOut} className={iconButtonClass}>
          <LogOut aria-hidden="true" className="size-4" />
        </button>
      </div>
    </header>
  );
}
