import { Download, Ellipsis, LogOut, Minimize2 } from "lucide-react";
import { useEffect, useId, useMemo, useState, type ReactNode } from "react";
import { buildSettings } from "../../core/auth/buildSettings";
import { pageRouter } from "../../core/auth/pageRouter";
import { signOutCurrentSession } from "../../core/auth/signOut";
import { markPulled, pulledBefore } from "../../core/sync/firstPull";
import type { PullProgress } from "../../core/sync/syncController";
import { PageSyncContext } from "../../hooks/pageSync";
import { useSyncController } from "../../hooks/useSyncController";
import { IconButton } from "../../ui/IconButton";
import { VersionPill } from "../../ui/VersionPill";
import { ZentimoBrand } from "../../ui/ZentimoBrand";
import { createDesktopBridge } from "../../core/bridge/desktopBridge";
import { BlockedSyncEntry } from "../../ui/BlockedSyncEntry";
import { browserIdentity, desktopDownload, type DesktopDownload } from "./downloadLink";
import { SyncStatus } from "./SyncStatus";

const headerPill =
  "inline-flex items-center justify-center gap-2 rounded-full border border-white/15 bg-white/10 px-3 py-1 text-xs font-semibold text-white/85 transition-colors hover:bg-white/20 focus-visible:outline-2 focus-visible:outline-white disabled:cursor-not-allowed disabled:opacity-50";

/** The dashboard's frame: the header with status and account items, the page's synchronisation, and the content below. */
export function AppShell({ ownerUserId, children }: { ownerUserId: string; children: ReactNode }) {
  const [pulled, setPulled] = useState(() => pulledBefore(ownerUserId));
  const [pullProgress, setPullProgress] = useState<PullProgress | null>(null);
  const sync = useSyncController({
    ownerUserId,
    onRecordsPulled: () => {
      markPulled(ownerUserId);
      setPulled(true);
    },
    // Only the first pull shows its progress; later ones render nothing for it.
    onPullProgress: (progress) => {
      if (!pulled) setPullProgress(progress);
    },
  });
  const { syncStatus, syncNow } = sync;
  const pageSync = useMemo(
    () => ({ syncStatus, syncNow: () => void syncNow(), pulled, pullProgress: pulled ? null : pullProgress }),
    [syncStatus, syncNow, pulled, pullProgress],
  );
  // Made again once mounted, so the shell capability is that of the running page.
  const [bridge, setBridge] = useState(createDesktopBridge);
  const [download, setDownload] = useState<DesktopDownload | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const menuId = useId();

  useEffect(() => setBridge(createDesktopBridge()), []);
  useEffect(
    () =>
      setDownload(
        desktopDownload({ macOS: buildSettings.downloadUrl, linux: buildSettings.linuxDownloadUrl }, bridge.capabilities.shell, browserIdentity(navigator)),
      ),
    [bridge],
  );

  function logOut() {
    setSigningOut(true);
    signOutCurrentSession(pageRouter).catch((error: unknown) => {
      console.error("[auth] sign-out failed:", error);
      setSigningOut(false);
    });
  }

  const items = (stretched: boolean) => {
    const width = stretched ? "w-full" : "";
    return (
      <>
        {download && (
          <a href={download.url} aria-label={download.label} className={`${headerPill} ${width}`}>
            <Download aria-hidden className="size-3.5" />
            Desktop app
          </a>
        )}
        <span className={`inline-flex justify-center ${width}`}>
          <VersionPill />
        </span>
        <SyncStatus status={sync.syncStatus} onRetry={() => void sync.syncNow()} wide={stretched} className={stretched ? "w-full justify-center" : ""} />
        {bridge.capabilities.shell && (
          <IconButton label="Open compact timer" onClick={() => bridge.openCompactTimer()} className={`${headerPill} ${width} px-2`}>
            <Minimize2 aria-hidden className="size-4" />
          </IconButton>
        )}
        <button type="button" disabled={signingOut} onClick={logOut} className={`${headerPill} ${width}`}>
          <LogOut aria-hidden className="size-3.5" />
          Log out
        </button>
      </>
    );
  };

  return (
    <div className="flex min-h-screen flex-col bg-gradient-to-br from-[#eef3f1] via-[#e8efec] to-[#dce6e1] font-sans text-[#17212b] lg:h-screen">
      <header className="relative z-30 flex h-14 shrink-0 items-center justify-between gap-3 bg-[#10161d] px-4 shadow-[0_4px_16px_rgba(16,22,29,0.25)]">
        <div className="text-white">
          <ZentimoBrand heading />
        </div>
        <nav aria-label="Status and account" className="hidden items-center gap-2 sm:flex">
          {items(false)}
        </nav>
        <IconButton
          label="Open status and account menu"
          aria-expanded={menuOpen}
          aria-controls={menuId}
          onClick={() => setMenuOpen(!menuOpen)}
          className="inline-flex size-9 items-center justify-center rounded-full bg-white/10 text-white hover:bg-white/20 focus-visible:outline-2 focus-visible:outline-white sm:hidden"
        >
          <Ellipsis aria-hidden className="size-5" />
        </IconButton>
        {menuOpen && (
          <div
            id={menuId}
            className="absolute top-full right-4 mt-2 flex w-[min(18rem,calc(100vw-2rem))] flex-col gap-2 rounded-2xl bg-[#10161d] p-3 shadow-xl sm:hidden"
          >
            {items(true)}
          </div>
        )}
      </header>
      {sync.blockedEntry && (
        <div className="px-3 pt-3">
          <BlockedSyncEntry entry={sync.blockedEntry} onRetry={() => void sync.retryBlocked()} onDrop={() => void sync.dropBlocked()} />
        </div>
      )}
      <main className="min-h-0 flex-1 p-3 lg:overflow-y-auto">
        <PageSyncContext value={pageSync}>{children}</PageSyncContext>
      </main>
    </div>
  );
}
