#pragma once
// Injected at document start into the top frame of the shell's own pages. `invoke` posts the call
// to the native handler and turns a failure back into its plain error text.
namespace zentimo::platform::gtk {

inline constexpr const char* kBridgeHandler = "zentimo";

inline constexpr const char* kBridgeScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.zentimo;
  const invoke = (command, args) => {
    try {
      return handler.postMessage({ command: String(command), args: args === undefined ? {} : args })
        .catch((error) => Promise.reject(error instanceof Error ? error.message : String(error)));
    } catch (error) {
      return Promise.reject(error instanceof Error ? error.message : String(error));
    }
  };
  const define = (name, value) =>
    Object.defineProperty(window, name, { value: Object.freeze(value), enumerable: false, configurable: false });
  define('__SHELL_INTERNALS__', { invoke });
  define('__SHELL__', { core: Object.freeze({ invoke }) });
})();)JS";

}  // namespace zentimo::platform::gtk
