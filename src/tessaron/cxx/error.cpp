/*
 * Turns result codes and storage exceptions into the text a caller reads. DescribeResult adds the
 * engine's own cause to a fixed phrase, and DescribeStorageFailure words what the storage layer
 * throws. Error puts the path, when there is one, in front of its message and also keeps path,
 * code and detail apart.
 */
#include "tessaron/cxx/error.h"

#include "tessaron/core/tessaron.h"
#include "tessaron/storage/path_codec.h"

namespace tessaron {

namespace {

std::string Shown(const std::filesystem::path& path, const std::string& message) {
  return path.empty() ? message : path.string() + ": " + message;
}

}  // namespace

// The base is initialised before the members, so Shown reads `path` before the last initialiser
// moves it away.
Error::Error(std::filesystem::path path, const std::string& message, TinErr code, std::string detail)
    : std::runtime_error(Shown(path, message)), m_code(code), m_detail(std::move(detail)), m_path(std::move(path)) {}

std::string DescribeResult(TinErr code, const Tessaron* engine) {
  std::string text;
  switch (code) {
    case TinFailed: text = "cannot be read"; break;
    case TinNoMemory: text = "not enough memory"; break;
    case TinInvalidArgument: text = "invalid argument"; break;
    case TinDirectoryExists: text = "directory already exists"; break;
    case TinCannotCreateDirectory: text = "cannot create the directory"; break;
    case TinMaskSaveFailed: text = "cannot write the mask file"; break;
    case TinOpenFailed: text = "a channel file is missing or cannot be opened"; break;
    case TinChannelSaveFailed: text = "cannot write a channel file"; break;
    case TinInconsistent:
      text = "the channel files hold fewer records than the environment file says";
      break;
    default: text = "failed"; break;
  }
  if (engine != nullptr) {
    const TinErrorInfo* info = engine->GetErrorInfo();
    // The engine's record is used only when it holds this same code, so a cause left by a
    // different failure is not attached.
    if (info->GetCode() == code && info->GetDescription() != nullptr) {
      // A description that does not convert to UTF-8 shows as "?".
      const std::string cause = Utf8FromWidePath(info->GetDescription()).value_or("?");
      // Contradictions have many causes: the engine's names the one found.
      text = code == TinInconsistent ? cause : text + " (" + cause + ")";
    }
  }
  return text + " [code " + std::to_string(static_cast<int>(code)) + "]";
}

std::string DescribeStorageFailure(TinFdsException e) {
  switch (e) {
    case TinFdsOutOfMemory: return "not enough memory";
    case TinFdsBadIndex: return "the TIN's files are damaged (a record index points nowhere)";
    case TinFdsLoadFailure: return "a file of the TIN cannot be read or is damaged";
    // An unlisted value still shows its number.
    default: return "storage error " + std::to_string(static_cast<int>(e));
  }
}

}  // namespace tessaron
