import { buildSettings } from "./buildSettings";

/** 32-bit FNV-1a over UTF-16 code units, as an unsigned number. */
export function fnv1a32(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return hash >>> 0;
}

/** Scheme, "//" and host with port of the backend URL; the text itself when it is no URL. */
function backendOrigin(backendUrl: string): string {
  const trimmed = backendUrl.trim();
  if (!trimmed) return "local";
  try {
    const url = new URL(trimmed);
    return `${url.protocol}//${url.host}`;
  } catch {
    return trimmed;
  }
}

/**
 * The base name with a suffix derived from the backend's origin, so the stored session and
 * the local database of pages built for different backends never mix on one origin.
 */
export function namespacedClientStorageKey(base: string, backendUrl = buildSettings.backendUrl): string {
  return `${base}:${fnv1a32(backendOrigin(backendUrl)).toString(36)}`;
}
