/** The product mark: a stopwatch around a "Z". Drawn in the current text colour. */
export function ZentimoLogo({ className = "size-5" }: { className?: string }) {
  return (
    <svg
      role="img"
      aria-label="Zentimo logo"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2.2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
    >
      <path d="M10 1.75h4M12 1.75v2.5" />
      <circle cx="12" cy="13.5" r="8.75" />
      <path d="M8.75 10.25h6.5l-6.5 6.5h6.5" />
    </svg>
  );
}
