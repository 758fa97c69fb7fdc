#!/usr/bin/env bash
# Install checks, run by ctest with the build folder:
#   prefix BUILD: installs into a temporary prefix, validates the desktop entry and
#     the AppStream metainfo, makes the prefix read-only and runs the installed
#     player offscreen on a session bus of its own, with sound.vlb in the user's
#     data folder; starts it a second time (which hands over and ends), sets
#     its volume far out of range, quits it over MPRIS and checks where its
#     settings went.
#   deb BUILD: builds the Debian package and checks what it holds.
set -euo pipefail
mode=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect_files() {
    local root=$1
    for file in bin/vorlane-player bin/vorlane-cli share/vorlane/about.png \
        share/applications/org.vorlane.Player.desktop \
        share/metainfo/org.vorlane.Player.metainfo.xml \
        share/icons/hicolor/16x16/apps/org.vorlane.Player.png \
        share/icons/hicolor/256x256/apps/org.vorlane.Player.png \
        share/man/man1/vorlane-player.1.gz share/man/man1/vorlane-cli.1.gz \
        share/mime/packages/org.vorlane.Player.xml share/doc/vorlane-player/copyright \
        share/doc/vorlane-player/changelog.gz; do
        [ -e "$root/$file" ] || fail "$file is not installed"
    done
}

if [ "$mode" = session ]; then # run by the prefix check on a bus of its own
    player=$2
    mpris=(--session --dest org.mpris.MediaPlayer2.vorlane --object-path /org/mpris/MediaPlayer2)
    "$player" &
    first=$!
    trap 'kill $first 2>/dev/null' EXIT # not left behind when a check fails
    gdbus wait --session --timeout 60 org.mpris.MediaPlayer2.vorlane
    "$player" || fail "a second start ended with status $?"
    names=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.ListNames)
    count=$(grep -o "org\.mpris\.MediaPlayer2\.vorlane[.a-z0-9]*" <<<"$names" | wc -l)
    [ "$count" = 1 ] || fail "$count players on the bus: $names"
    gdbus call "${mpris[@]}" --method org.freedesktop.DBus.Properties.Set \
        org.mpris.MediaPlayer2.Player Volume "<1e308>" >/dev/null
    volume=$(gdbus call "${mpris[@]}" --method org.freedesktop.DBus.Properties.Get \
        org.mpris.MediaPlayer2.Player Volume)
    [ "$volume" = "(<1.0>,)" ] || fail "Volume 1e308 reads back as $volume"
    gdbus call "${mpris[@]}" --method org.mpris.MediaPlayer2.Quit >/dev/null
    wait $first
    trap - EXIT
    exit 0
fi

build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT

if [ "$mode" = deb ]; then
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null)
    deb=$(echo "$scratch"/vorlane-player_*.deb)
    [ -f "$deb" ] || fail "no .deb was built"
    dpkg-deb -x "$deb" "$scratch/root"
    expect_files "$scratch/root/usr"
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in qt6-qpa-plugins libqt6widgets6 libsdl2; do
        [[ $depends == *"$package"* ]] || fail "the package does not depend on $package: $depends"
    done
    recommends=$(dpkg-deb -f "$deb" Recommends)
    [[ $recommends == *qt6-wayland* ]] || fail "the package does not recommend qt6-wayland: $recommends"
    echo "ok: $(basename "$deb")"
    exit 0
fi

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
expect_files "$prefix"
desktop-file-validate "$prefix/share/applications/org.vorlane.Player.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.vorlane.Player.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.vorlane.Player.metainfo.xml"
man -l "$prefix/share/man/man1/vorlane-cli.1.gz" 2>/dev/null | grep -q render ||
    fail "the vorlane-cli man page does not read"

export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
mkdir -p "$HOME" "$scratch/work"
"$build/tools/make_demo_archive" "$XDG_DATA_HOME/vorlane" --small >/dev/null
chmod -R a-w "$prefix"
before=$(find "$prefix" | sort)

cd "$scratch/work"
# A second start hands over to the first and leaves one player on the bus; a
# volume far out of range is clamped; the player is quit as a media key client
# would, and its settings are saved then.
dbus-run-session -- bash "$0" session "$prefix/bin/vorlane-player" >"$scratch/session.log" 2>&1 ||
    fail "the session on the bus: $(cat "$scratch/session.log")"

settings=$XDG_CONFIG_HOME/vorlane/config.ini
[ -f "$settings" ] || fail "no settings in $settings"
grep -qx "source=$XDG_DATA_HOME/vorlane/" "$settings" || fail "$settings: $(cat "$settings")"
[ -z "$(ls -A "$scratch/work")" ] || fail "the player wrote into the working directory"
[ "$(find "$prefix" | sort)" = "$before" ] || fail "the player wrote into its prefix"
echo "ok: settings in $settings"
