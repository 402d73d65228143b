#!/usr/bin/env bash
# Writes real Lithuanian text (UTF-8) to $1: the translations in the system's
# Lithuanian message catalogues. Made at bench time, never committed.
set -euo pipefail
out=${1:?usage: make-corpus.sh OUTPUT}
shopt -s nullglob
catalogues=(/usr/share/locale/lt/LC_MESSAGES/*.mo)
if [ ${#catalogues[@]} -eq 0 ]; then
  echo "No Lithuanian message catalogues in /usr/share/locale/lt/LC_MESSAGES" >&2
  exit 1
fi
for mo in "${catalogues[@]}"; do
  msgunfmt --no-wrap "$mo" 2>/dev/null || true
done | awk '
  # Keeps the msgstr texts, unescaped; drops the headers (empty msgid).
  /^msgid / { if (in_str) printf "\n"; in_str = 0; header = ($0 == "msgid \"\""); next }
  /^msgstr/ { in_str = !header; sub(/^msgstr(\[[0-9]+\])? /, ""); }
  /^"/ || in_str {
    if (!in_str) next
    s = $0; sub(/^"/, "", s); sub(/"$/, "", s)
    gsub(/\\n/, "\n", s); gsub(/\\t/, "\t", s); gsub(/\\"/, "\"", s); gsub(/\\\\/, "\\", s)
    printf "%s", s
    next
  }
  { in_str = 0 }
' > "$out"
[ -s "$out" ] || { echo "Made an empty corpus" >&2; exit 1; }
