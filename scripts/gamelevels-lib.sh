# What scripts/game-levels.sh and scripts/contact-sheet.sh share; sourced,
# not run.

# The Xvfb of scripts/test.sh. -noreset: a client connecting while Xvfb
# resets after the last one left would be refused, and SDL would quietly fall
# back to an offscreen driver.
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset")

# game_maps DIR: every level a player of the game folder DIR can open, as
# NAME<tab>SIZE, NAME as in maps/NAME.bsp, SIZE the bytes of the .bsp the
# viewer's search path opens, in name order. The search path is the folder
# itself first, then its .pk3 archives (any case of the extension), a later
# archive in byte order of the file names overriding an earlier one; names
# match without regard to case, so a map is listed once whatever the case in
# each archive.
game_maps() {
    local dir=$1 archive
    {
        local loose
        for loose in "$dir"/maps/*.bsp; do
            [[ -f $loose && ! -L $loose ]] && printf '0\t%s\t%s\n' "$(stat -c %s "$loose")" "maps/${loose##*/}"
        done
        # The folder wins, then the last archive: number the archives from
        # the last, so that the lowest number is the one opened.
        local n=0
        while IFS= read -r archive; do
            n=$((n + 1))
            # unzip -Zl: permissions, version, system, size, type, packed
            # size, method, date, time, then the name (which may hold spaces).
            unzip -Zl "$archive" 2>/dev/null | awk -v n="$n" '
                NF >= 10 && $1 !~ /^d/ {
                    size = $4; name = $0
                    for (i = 1; i <= 9; i++) sub(/^[^ ]+ +/, "", name)
                    if (tolower(name) ~ /^maps\/[^\/]+\.bsp$/) printf "%d\t%s\t%s\n", n, size, name
                }'
        done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f -iname '*.pk3' | LC_ALL=C sort -r)
    } | LC_ALL=C sort -t $'\t' -k1,1n -s | awk -F '\t' '
        { name = substr($3, 6, length($3) - 9); key = tolower(name) }
        !(key in seen) { seen[key] = 1; printf "%s\t%s\n", name, $2 }' | LC_ALL=C sort -f
}

# gl_error_count LOG: the GL errors a viewer's output reports: its
# "GL Error #" lines, or the count of its closing "GL errors: N" line when
# that is larger (the viewer may print fewer lines than errors).
gl_error_count() {
    awk '/^GL Error #/ { lines++ } /^GL errors: [0-9]+$/ { total = $3 + 0 }
         END { printf "%d\n", (total > lines ? total : lines) }' "$1"
}
