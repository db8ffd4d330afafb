#pragma once
// The connections clients hold open to the page's port, ended when the agent stops serving.

namespace agent::serve {

// Shuts down, both ways, every connected socket of this process whose local port is port: an
// idle keep-alive connection, one a browser opened ahead and sent nothing on, an event stream.
// The server's worker waiting on one wakes at once and closes it (the descriptor stays the
// server's to close), instead of waiting out its keep-alive or read timeout. The number of
// connections it shut down.
int HangUpClients(int port);

}  // namespace agent::serve
