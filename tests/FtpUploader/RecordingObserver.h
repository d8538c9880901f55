// An FtpObserver that keeps everything it is told, for the FTP tests.
#pragma once

#include <string>
#include <vector>

#include "FtpUploader/FtpObserver.h"

namespace ftp_test {

class RecordingObserver : public ftp::FtpObserver {
public:
  void OnInternalError(const std::string& message, const std::string&, int) override { errors.push_back(message); }
  void OnSendCommand(const std::string& command) override { commands.push_back(command); }
  void OnResponse(const ftp::FtpReply& reply) override { replies.push_back(reply.Value()); }
  void OnStateChange(int state) override { states.push_back(state); }

  std::vector<std::string> errors;
  std::vector<std::string> commands;
  std::vector<std::string> replies;
  std::vector<int> states;
};

} // namespace ftp_test
