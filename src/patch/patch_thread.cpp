#include "patch/patch_thread.h"

#include "app/patch_process.h"

void RunPatchThread(CPatchProcess& app) {
  app.patchThreadState = 0;
}
