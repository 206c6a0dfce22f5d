#pragma once

// Qt-free, for the host.

namespace qv::engine {
class PluginRegistrar;
}

/// PDF page rendering for the PDF viewer control, on channel "quorvel/pdf_render":
/// "open" {"path"} or {"data": bytes} -> {"id", "pageCount"}; "pageSize" {"id", "page"} ->
/// {"width", "height"} in points; "render" {"id", "page", "width", "height"} -> {"width",
/// "height", "data": PNG bytes}; "close" {"id"}. Errors: "open-failed", "invalid-argument",
/// "no-document", "render-failed" (a page that cannot be read or drawn).
__attribute__((visibility("default"))) void
registerPdfRenderPlugin(qv::engine::PluginRegistrar *registrar);
