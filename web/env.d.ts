declare const __APP_VERSION__: string;

interface ImportMetaEnv {
  readonly ZENTIMO_BACKEND_URL?: string;
  readonly ZENTIMO_PUBLISHABLE_KEY?: string;
  readonly ZENTIMO_DOWNLOAD_URL?: string;
  readonly ZENTIMO_LINUX_DOWNLOAD_URL?: string;
  readonly ZENTIMO_CODE_LIFETIME_SECONDS?: string;
}
