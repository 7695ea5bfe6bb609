// Placeholders for the subcommands whose library parts are not linked yet:
// each is replaced by its real implementation as the library grows.
#include "commands.h"

namespace tin {

int Execute(const BuildRequest&, const Context& ctx) { return NotAvailable("build", ctx); }
int Execute(const InfoRequest&, const Context& ctx) { return NotAvailable("info", ctx); }
int Execute(const InterpolateRequest&, const Context& ctx) { return NotAvailable("interpolate", ctx); }
int Execute(const ProfileRequest&, const Context& ctx) { return NotAvailable("profile", ctx); }
int Execute(const ContourRequest&, const Context& ctx) { return NotAvailable("contour", ctx); }
int Execute(const ThiessenRequest&, const Context& ctx) { return NotAvailable("thiessen", ctx); }
int Execute(const FlowRequest&, const Context& ctx) { return NotAvailable("flow", ctx); }
int Execute(const RenderRequest&, const Context& ctx) { return NotAvailable("render", ctx); }
int Execute(const DemoRequest&, const Context& ctx) { return NotAvailable("demo", ctx); }

}  // namespace tin
