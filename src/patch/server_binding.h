#pragma once
// Binding the two file-list managers to the selected servers.

class CFTPMgr;
class PatchSession;

// Binds `manager` to the selected check server, at the first of its hosts that accepts a
// connection. False when there is no check server or none of its hosts answers.
bool BindCheckServer(PatchSession& app, CFTPMgr& manager);

// Binds the information manager to the selected check server, at the first of its hosts that
// accepts a connection. False when there is no check server or none of its hosts answers.
bool ConnectPatchServer(PatchSession& app);

// Binds the data manager to the selected patch server, starting with the drawn host and going on
// with the others when it does not answer. Shows messages 32, then 1 with the drawn position.
// Throws eThrowType::kNoConnection when no host can be reached.
void ConnectServer(PatchSession& app);
