#pragma once
// Binding the two file-list managers to the selected servers. Binding sends nothing: the first
// request of a manager connects, going through the server's hosts until one answers, and throws
// eThrowType::kNoConnection when none does (see CFTPMgr::SetServer).

class CFTPMgr;
class PatchSession;

// Binds `manager` to the selected check server, its hosts tried from the first. False when there
// is no check server or its address names no host.
bool BindCheckServer(PatchSession& app, CFTPMgr& manager);

// Binds the information manager to the selected check server, as BindCheckServer does.
bool ConnectPatchServer(PatchSession& app);

// Binds the data manager to the selected patch server, its hosts tried from the drawn one on.
// Shows messages 32, then 1 with the drawn position. Throws eThrowType::kNoConnection when there
// is no patch server or its address names no host.
void ConnectServer(PatchSession& app);
