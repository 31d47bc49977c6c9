import { CSV_MIME_TYPE } from "../../core/reports/csvExport";

/** Offers the text as a download under the file name through a temporary link. */
export function downloadCsv(text: string, fileName: string, type = CSV_MIME_TYPE): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  // Released on the next turn, once the browser has taken the download.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
