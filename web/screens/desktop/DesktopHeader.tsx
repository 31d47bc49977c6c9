import { ExternalLink, LogOut } from "lucide-react";
import type { Ref } from "react";
import { IconButton } from "../../ui/IconButton";
import { VersionPill } from "../../ui/VersionPill";
import { ZentimoBrand } from "../../ui/ZentimoBrand";
import { iconButtonClass } from "./styles";

interface DesktopHeaderProps {
  onOpenDashboard(): void;
  onLogOut(): void;
  /** "Open dashboard", where focus goes when nothing nearer is left to take it. */
  openDashboardRef?: Ref<HTMLButtonElement>;
}

export function DesktopHeader({ onOpenDashboard, onLogOut, openDashboardRef }: DesktopHeaderProps) {
  return (
    <header className="flex items-center justify-between gap-2">
      <ZentimoBrand heading />
      <div className="flex items-center gap-1">
        <VersionPill />
        <IconButton ref={openDashboardRef} label="Open dashboard" onClick={onOpenDashboard} className={iconButtonClass}>
          <ExternalLink aria-hidden="true" className="size-4" />
        </IconButton>
        <IconButton label="Log out" onClick={onLogOut} className={iconButtonClass}>
          <LogOut aria-hidden="true" className="size-4" />
        </IconButton>
      </div>
    </header>
  );
}
