import { escapeHtml, type SiteSettings, type SitePage } from "../layout.ts";

export function downloadPage({ downloadUrl, linuxDownloadUrl }: SiteSettings): SitePage {
  const macos = downloadUrl
    ? `<p class="actions"><a class="button" href="${escapeHtml(downloadUrl)}">Download for macOS</a></p>`
    : `<p class="note">This copy of the site does not offer the macOS download. Use Zentimo in your browser meanwhile: it is the same app.</p>`;
  const linux = linuxDownloadUrl
    ? `<p class="actions"><a class="button" href="${escapeHtml(linuxDownloadUrl)}">Download for Linux</a></p>
<p class="small">A Debian package: install it with <code>sudo apt install ./zentimo_*.deb</code>.</p>`
    : "";
  return {
    path: "/download/",
    title: "Download",
    description: "Zentimo for macOS, for Linux and in your browser, and zentimo-cloud to host the sync yourself.",
    body: `<div class="wrap page">
<h1>Download Zentimo</h1>
<p class="lead">The same app on the desktop and in the browser. Sign in with the same e-mail address everywhere and your timer follows you.</p>
<div class="cards-2">
<section class="panel" aria-labelledby="macos">
<h2 id="macos">macOS</h2>
<p>The menu-bar app with the ticking title, the tray menu, reminders with system notifications, the desktop panel and the dashboard.</p>
<p class="small">macOS 11 or later on Apple silicon.</p>
${macos}
</section>
<section class="panel" aria-labelledby="browser">
<h2 id="browser">In your browser</h2>
<p>The dashboard and the timer in any current browser, with nothing to install. Reminders appear as a banner in the page.</p>
<p class="actions"><a class="button" href="/login/">Sign in</a></p>
</section>
<section class="panel" aria-labelledby="linux">
<h2 id="linux">Linux</h2>
<p>The desktop app builds from source on Debian 12. In the source folder, <code>make run</code> installs what it needs, builds Zentimo and starts it with a local cloud.</p>
<p class="small">The tray title needs a panel that shows application indicators.</p>
${linux}
</section>
<section class="panel" aria-labelledby="self-host">
<h2 id="self-host">Host the sync yourself</h2>
<p><code>zentimo-cloud</code> is the sync server for one machine. It keeps your records in a local database and serves the web app beside them.</p>
<pre><code>zentimo-cloud users add you@example.com
zentimo-cloud serve --pages web/dist</code></pre>
<p class="small">Sign-in codes land in the server's mailbox folder, or go out by e-mail with an SMTP setting.</p>
</section>
</div>
</div>`,
  };
}
