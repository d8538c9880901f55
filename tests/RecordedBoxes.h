// Every message box shown while the object lives, recorded and answered by a
// rule, so a test can say what was asked and steer what follows. Boxes come
// from any thread (an upload thread asks its own), so the record is locked.
// The handler in place before is put back at the end.
#pragma once

#include "platform/win/MessageBox.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class RecordedBoxes {
public:
  using Rule = std::function<int(const MessageBoxRequest&)>;

  // The button that goes on: Yes where the box asks, OK otherwise.
  static int GoingOnAnswer(const MessageBoxRequest& request)
  {
    const UINT buttons = request.type & 0x0F;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
  }

  explicit RecordedBoxes(Rule answer = GoingOnAnswer) : answer_(std::move(answer))
  {
    previous_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      std::lock_guard<std::mutex> hold(lock_);
      requests_.push_back(request);
      return answer_(request);
    });
  }
  ~RecordedBoxes() { SetMessageBoxHandler(std::move(previous_)); }
  RecordedBoxes(const RecordedBoxes&) = delete;
  RecordedBoxes& operator=(const RecordedBoxes&) = delete;

  std::vector<MessageBoxRequest> Requests()
  {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

private:
  Rule answer_;
  MessageBoxHandler previous_;
  std::mutex lock_;
  std::vector<MessageBoxRequest> requests_;
};
