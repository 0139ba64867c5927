#include "host/linux/errors.h"

#include <algorithm>

namespace quorvane {

HostError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return {kDosFileNotFound, error};
    case ENOTDIR:
      return {kDosPathNotFound, error};
    case EMFILE:
    case ENFILE:
      return {kDosTooManyOpenFiles, error};
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return {kDosAccessDenied, error};
    case EXDEV:
      return {kDosNotSameDevice, error};
    case ENOSPC:
    case EDQUOT:
      return {kDosDiskFull, error};
    default:
      return {kDosGeneralFailure, error};
  }
}

HostError MissingFolder(int error) {
  return error == ENOENT ? HostError{kDosPathNotFound, error} : FromErrno(error);
}

bool IsOneOf(int error, std::initializer_list<int> errors) {
  return std::find(errors.begin(), errors.end(), error) != errors.end();
}

}  // namespace quorvane
