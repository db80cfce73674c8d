// Opening the display for the toolkit, and telling apart why it cannot be:
// nobody listens where the environment names one, the server refuses this
// process, or it closes the connection during set-up (what an X server that
// is resetting does for a moment).
#pragma once

namespace tovrel::helper {

// Silences the toolkit and opens its display: 0, or the exit status that
// says why there is none (notice/helper_channel.h). Nobody there and a
// refusal are final; a connection closed during set-up is tried again for
// up to 2 seconds.
int OpenDisplay(int& argc, char**& argv);

}  // namespace tovrel::helper
