import { CSV_FILE_NAME, CSV_MIME_TYPE } from "../../core/reports/csvExport";

/** Offers the text as the "time-report.csv" download through a temporary link. */
export function downloadCsv(text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: CSV_MIME_TYPE }));
  const link = document.createElement("a");
  link.href = url;
  link.download = CSV_FILE_NAME;
  document.body.append(link);
  link.click();
  link.remove();
  // Released on the next turn, once the browser has taken the download.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
