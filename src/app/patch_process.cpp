#include "app/patch_process.h"

#include "app/log/log.h"

CPatchProcess::CPatchProcess(UiHost& host) : host_(host) {}

CPatchProcess::~CPatchProcess() {
  WriteLogFile();
}
