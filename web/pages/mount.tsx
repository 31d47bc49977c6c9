import type { ReactNode } from "react";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../styles.css";

/** Renders a page's root component into its #root element. */
export function mount(page: ReactNode): void {
  const root = document.getElementById("root");
  if (!root) throw new Error("page has no #root element");
  createRoot(root).render(<StrictMode>{page}</StrictMode>);
}
