#!/usr/bin/env bash
# Keeps JSON text from files on its one reader, base::parse_file_json, which refuses text nested
# deeper than the record codec reads: a file can hold anything, and a value nested 100,000 deep
# overflows the stack of whatever copies, writes or searches it later. So the JSON library's own
# parser is called nowhere but in base/, and a source file that reads files parses with nothing
# but the file reader (text from elsewhere in such a file goes through it too: it reads any text).
# Every broken rule is reported as file:line: text.
#
#   tests/json_readers.sh [root]
set -u
rules="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/source_rules.sh"
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

# Known exceptions: file, a pattern of the offending line, and why it stays. None of them parses a
# file's text.
exceptions=(
  'shell/wallpaper_web/live_search.cpp|Json::parse\(reply->body\)|a web service'"'"'s reply, whose parse error the message quotes'
  'shell/wallpaper_web/photo_search.cpp|Json::parse\(body\)|a web service'"'"'s reply, whose parse error the message quotes'
  'shell/account/account_session.cpp|parse_json\(reply->body\)|the account service'"'"'s reply'
  'shell/looks/autolook.cpp|parse_json\(reply->body\)|the geocoder'"'"'s reply'
  'tools/account-service/service.cpp|parse_json_strict\(req\.body, k_body_depth\)|a request body, under a lower limit of its own'
  'framework/qt/smoke.cpp|parse_json\(call\.args\)|a test program'"'"'s bridge call arguments'
)
. "$rules"


report "The JSON library's parser called outside base/ (use base::parse_file_json for a file's text, base::parse_json for the rest):" \
  "$(grep -v '^base/' <<<"$sources" | hits '(json|Json)::parse\s*\(')"

readers=$(grep -v '^base/' <<<"$sources" |
  xargs -r -d '\n' grep -l -E 'read_file\s*\(|read_utf8_text\s*\(|read_regular_file\s*\(|ifstream|fopen\s*\(' -- 2>/dev/null || true)
report "A file's text parsed without base::parse_file_json:" \
  "$(hits '\bparse_json(_strict)?\s*\(' <<<"$readers")"

[ "$status" -eq 0 ] && echo "file text has one JSON reader"
exit "$status"
