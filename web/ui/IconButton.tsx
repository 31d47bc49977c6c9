import type { ComponentPropsWithRef } from "react";
import { iconButton } from "./buttonStyles";

interface IconButtonProps extends Omit<ComponentPropsWithRef<"button">, "aria-label" | "title"> {
  /** The accessible name and the tooltip, one text for both: what voice control and tests find it by. */
  label: string;
}

/** A button that shows only an icon; its label names it for assistive technology and shows as its tooltip. */
export function IconButton({ label, className = iconButton, type = "button", ...props }: IconButtonProps) {
  return <button type={type} aria-label={label} title={label} className={className} {...props} />;
}
