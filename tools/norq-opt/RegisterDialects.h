// The dialects that norq-opt loads: every dialect of the project.
#pragma once

namespace norq {
class DialectRegistry;

/// Adds every dialect of the project to `registry`.
void registerAllDialects(DialectRegistry &registry);

} // namespace norq
