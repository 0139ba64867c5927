# The heap allocations that a callgrind output file records: the calls into the C library's
# allocators (operator new and the like reach them too), not those that one allocator makes of
# another. Callgrind names a function once and then only by its number, "(12)".
function name_of(field,    id, rest) {
  if (!match(field, /^\([0-9]+\)/)) return field
  id = substr(field, 2, RLENGTH - 2)
  rest = substr(field, RLENGTH + 2)
  if (rest != "") names[id] = rest
  return names[id]
}
function allocator(name) {
  return name ~ /^(__libc_)?(malloc|calloc|realloc|reallocarray|memalign|aligned_alloc|posix_memalign|valloc|pvalloc)$/
}
/^fn=/ { caller = name_of(substr($0, 4)) }
/^cfn=/ { callee = name_of(substr($0, 5)) }
/^calls=/ {
  if (allocator(callee) && !allocator(caller)) {
    split(substr($0, 7), fields, " ")
    total += fields[1]
  }
}
END { print total + 0 }
