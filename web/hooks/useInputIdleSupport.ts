import { useEffect, useState } from "react";
import { invokeShellCommand, type InputIdleSupport } from "../core/bridge/commands";
import { getShellInvoke, type ShellInvoke } from "../core/bridge/shellRuntime";

/**
 * Whether the shell can tell how long keyboard and pointer have gone untouched. Outside the shell,
 * and with a shell too old to say, it stays "unknown".
 */
export function useInputIdleSupport(invoke: ShellInvoke | undefined = getShellInvoke()): InputIdleSupport {
  const [support, setSupport] = useState<InputIdleSupport>("unknown");
  useEffect(() => {
    if (!invoke) return;
    let current = true;
    invokeShellCommand(invoke, "input_idle_support")
      .then((answer) => {
        if (current && (answer === "available" || answer === "unavailable")) setSupport(answer);
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [invoke]);
  return support;
}
