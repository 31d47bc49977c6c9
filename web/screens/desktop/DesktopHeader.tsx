import { ExternalLink, LogOut } from "lucide-react";
import { VersionPill } from "../../ui/VersionPill";
import { ZentimoLogo } from "../../ui/ZentimoLogo";
import { iconButtonClass } from "./styles";

export function DesktopHeader({ onOpenDashboard, onLogOut }: { onOpenDashboard(): void; onLogOut(): void }) {
  return (
    <header className="flex items-center justify-between gap-2">
      <div className="flex items-center gap-2">
        <span className="grid size-8 place-items-center rounded-full bg-[rgb(20,115,95)]/25 text-emerald-300">
          <ZentimoLogo className="size-4.5" />
        </span>
        <span className="text-lg font-semibold tracking-tight">Zentimo</span>
      </div>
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
