/** One count of a file preview: the number large, what it counts beneath. */
export function PreviewFigure({ value, label }: { value: number; label: string }) {
  return (
    <li className="rounded-lg bg-slate-50 px-3 py-2">
      <span className="block text-lg font-semibold tabular-nums">{value.toLocaleString()}</span>
      <span className="text-xs text-slate-600">{label}</span>
    </li>
  );
}
