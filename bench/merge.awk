# The merge as an awk script would do it: two score logs, game by game, by
# the start minute in the header ("開始 YYYY/MM/DD HH:MM"); on a tie the
# first log's game is written and the second's dropped. Run with LC_ALL=C
# and -v A=... -v B=... -v kaishi=<"開始 " in CP932>.
function first(x,   line) {
  while ((getline line < file[x]) > 0)
    if (index(line, "===== ")) { head[x] = line; more[x] = 1; return }
  more[x] = 0
}
function take(x, write,   line) {
  if (write) print head[x]
  while ((getline line < file[x]) > 0) {
    if (index(line, "===== ")) { head[x] = line; return }
    if (write) print line
  }
  more[x] = 0
}
function key(h,   i) { i = index(h, kaishi); return substr(h, i + length(kaishi), 16) }
BEGIN {
  file["a"] = A; file["b"] = B
  first("a"); first("b")
  while (more["a"] && more["b"]) {
    ka = key(head["a"]); kb = key(head["b"])
    if (ka > kb) take("b", 1)
    else { take("a", 1); if (ka == kb) take("b", 0) }
  }
  while (more["a"]) take("a", 1)
  while (more["b"]) take("b", 1)
}
