/** The application version, read from the repository's VERSION file at build time. */
export const APP_VERSION: string = __APP_VERSION__;
