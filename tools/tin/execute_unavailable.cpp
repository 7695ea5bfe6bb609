// Placeholders for the subcommands whose library parts are not linked yet:
// each is replaced by its real implementation as the library grows.
#include "commands.h"

namespace tin {

int Execute(const BuildRequest&, const Context& ctx) { return NotAvailable("build", ctx); }
int Execute(const DemoRequest&, const Context& ctx) { return NotAvailable("demo", ctx); }

}  // namespace tin
