# Sourced by the fuzzing scripts. fuzz_options TARGET prints the libFuzzer
# flags of Fuzz/TARGET.options (its [libfuzzer] section, "key = value" a
# line), one -key=value a line; nothing when the target has no such file.
fuzz_options() {
  local file=Fuzz/$1.options
  [ -f "$file" ] || return 0
  awk '
    /^[[:space:]]*(#|;|$)/ { next }
    /^[[:space:]]*\[/      { section = $0; gsub(/[][[:space:]]/, "", section); next }
    section == "libfuzzer" {
      split($0, kv, "=")
      key = kv[1]; value = substr($0, index($0, "=") + 1)
      gsub(/[[:space:]]/, "", key); gsub(/^[[:space:]]+|[[:space:]]+$/, "", value)
      print "-" key "=" value
    }' "$file"
}
