#pragma once
// A UI host for tests: records every request and answers message boxes from a script.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/ui_host.h"

namespace testing_support {

class ScriptedUiHost : public UiHost {
 public:
  struct Box {
    std::wstring text;
    std::wstring caption;
    unsigned style;
    bool owned;
  };

  // Answers given to the next message boxes, in order; mb::kAnswerOk once they run out.
  void ScriptAnswers(std::initializer_list<int> answers) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), answers);
  }

  int ShowMessageBox(const std::wstring& text, const std::wstring& caption, unsigned style,
                     bool ownedByMainWindow) override {
    std::lock_guard lock(mutex_);
    boxes.push_back({text, caption, style, ownedByMainWindow});
    if (answers_.empty()) return mb::kAnswerOk;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void RequestRecovery() override {
    std::lock_guard lock(mutex_);
    ++recoveryRequests;
  }
  void Invalidate(bool relayout) override {
    std::lock_guard lock(mutex_);
    ++invalidations;
    if (relayout) ++relayouts;
  }
  void SetLocationButtonText(const std::wstring& text) override {
    std::lock_guard lock(mutex_);
    locationButtonText = text;
  }
  void OpenUrl(const std::string& url) override {
    std::lock_guard lock(mutex_);
    openedUrls.push_back(url);
  }
  void EndProcess(int exitCode) override {
    std::lock_guard lock(mutex_);
    endRequests.push_back(exitCode);
  }

  // Read these only after the calls have ended.
  std::vector<Box> boxes;
  int recoveryRequests = 0;
  int invalidations = 0;
  int relayouts = 0;
  std::wstring locationButtonText;
  std::vector<std::string> openedUrls;
  std::vector<int> endRequests;

 private:
  std::mutex mutex_;
  std::deque<int> answers_;
};

}  // namespace testing_support
