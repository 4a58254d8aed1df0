// The engine's process sandbox, prepared before the engine starts.
#pragma once

namespace kemsa::web {

// Chromium refuses to start its sandbox for a process running as root (the
// superuser): only then is the sandbox switched off, so that a page can be
// shown at all. Every other user keeps it. Must run before the first page
// object is created.
void PrepareSandbox();

}  // namespace kemsa::web
