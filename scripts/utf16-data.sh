# Sourced by the gen-*.sh scripts. make_utf16 SRC OUT makes OUT, a data file
# as the program reads it (UTF-16LE with the byte-order mark FF FE and CR LF
# line ends, like every data file Ostrel writes), from its editable UTF-8
# source SRC with LF line ends; OUT is replaced whole or not at all.
make_utf16() {
  local src=$1 out=$2 tmp
  if LC_ALL=C grep -q $'\r' "$src"; then
    echo "$src: use LF line ends; CR LF is added here" >&2
    return 1
  fi
  tmp=$(mktemp "$out.XXXXXX")
  if ! {
    printf '\xff\xfe'
    sed 's/$/\r/' "$src" | iconv -f UTF-8 -t UTF-16LE
  } >"$tmp"; then
    rm -f "$tmp"
    return 1
  fi
  chmod 644 "$tmp"
  mv "$tmp" "$out"
}
