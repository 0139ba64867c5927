#include "host/windows/file_access.h"

#include <aclapi.h>

#include <cstring>

namespace quorvane {
namespace {

constexpr DWORD kCarriedOnCreation = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Whether the DACL takes entries from the folder, and whether it was made so.
constexpr SECURITY_DESCRIPTOR_CONTROL kDaclFlags = SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED;

bool SameEntries(const ACL* left, const ACL* right) {
  if (left == nullptr || right == nullptr) return left == right;
  if (left->AceCount != right->AceCount) return false;
  for (DWORD index = 0; index < left->AceCount; ++index) {
    void* left_entry = nullptr;
    void* right_entry = nullptr;
    if (!::GetAce(const_cast<ACL*>(left), index, &left_entry) ||
        !::GetAce(const_cast<ACL*>(right), index, &right_entry)) {
      return false;
    }
    const WORD size = static_cast<const ACE_HEADER*>(left_entry)->AceSize;
    if (size != static_cast<const ACE_HEADER*>(right_entry)->AceSize ||
        std::memcmp(left_entry, right_entry, size) != 0) {
      return false;
    }
  }
  return true;
}

struct Dacl {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;

  DWORD Read(HANDLE file) {
    const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return error;
    DWORD revision = 0;
    return ::GetSecurityDescriptorControl(descriptor, &control, &revision) ? 0 : ::GetLastError();
  }
};

}  // namespace

AccessModel::~AccessModel() {
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

DWORD AccessModel::Read(HANDLE file) {
  Dacl read;
  const DWORD error = read.Read(file);
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  descriptor_ = read.descriptor;
  dacl_ = read.dacl;
  control_ = read.control;
  if (error != 0) return error;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file, &information)) return ::GetLastError();
  attributes_ = information.dwFileAttributes;
  return 0;
}

DWORD AccessModel::CreationAttributes() const { return attributes_ & kCarriedOnCreation; }

bool AccessModel::ReadOnly() const { return (attributes_ & FILE_ATTRIBUTE_READONLY) != 0; }

DWORD AccessModel::CompareWith(HANDLE file, bool& same) const {
  Dacl other;
  const DWORD error = other.Read(file);
  same = error == 0 && (other.control & SE_DACL_PROTECTED) == (control_ & SE_DACL_PROTECTED) &&
         SameEntries(other.dacl, dacl_);
  if (other.descriptor != nullptr) ::LocalFree(other.descriptor);
  return error;
}

DWORD AccessModel::ApplyTo(HANDLE file) const {
  bool same = false;
  // A file system that keeps no DACLs gives every file the same one: nothing to carry.
  if (const DWORD error = CompareWith(file, same); error != 0 || same) return error;
  SECURITY_DESCRIPTOR wanted{};
  if (!::InitializeSecurityDescriptor(&wanted, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&wanted, TRUE, dacl_, FALSE) ||
      !::SetSecurityDescriptorControl(&wanted, kDaclFlags, control_ & kDaclFlags) ||
      !::SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, &wanted)) {
    return ::GetLastError();
  }
  if (const DWORD error = CompareWith(file, same); error != 0) return error;
  return same ? 0 : ERROR_NOT_SUPPORTED;
}

}  // namespace quorvane
