#!/usr/bin/env bash
# Takes the pictures of both help books from the program itself and writes them into
# resources/gui/help/<book>/images, so that the books show the windows as they are now. Each
# picture is taken by a window test that opens its window as a user does (the main window in
# each perspective, the wizards, the submit window, the merge tool); TARNIX_WRITE_HELP=1 has it
# save its screenshot as the book's picture (at most 560 pixels wide) and the keyboard page's
# tables too. Run it after a change to a window the books show, look at the pictures, and commit
# them with the change.
#
# Builds the test programs in the test tree (TARNIX_BUILD_DIR, by default build-test) when they
# are missing or out of date.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TARNIX_BUILD_DIR:-build-test}
if [ ! -f "$build/build.ninja" ]; then
  echo "make-help-pictures: no test tree in $build (configure it as scripts/test.sh does)" >&2
  exit 1
fi
cmake --build "$build" --target test_vwxmain test_vwm -j "${TARNIX_JOBS:-6}"

export LC_ALL=C.UTF-8 TARNIX_WRITE_HELP=1
run() {
  local program=$1 filter=$2
  tests/with-display.sh "$build/tests/$program" --gtest_filter="$filter"
}
run test_vwxmain 'HelpPicturesTest.*:HelpPicturesOnTheSampleTest.*:HelpBooksTest.TheKeyboardPageListsTheKeysOfTheProgramsOwnTables'
run test_vwxmain 'KeyboardRoadTest.ANewUserWalksTheRoadByKeyboardAlone:KeyboardRoadTest.AChildStreamIsMadeWorkedInAndMergedBackByKeyboardAlone'
run test_vwm 'MergeFrameTest.KeysToolsAndSidesResolveTheMergeAndCloseSavesIt'

# The pictures are committed: none may grow large.
find resources/gui/help -name '*.png' -size +200k -print | while read -r big; do
  echo "make-help-pictures: $big is over 200 KB" >&2
  exit 1
done
git status --short resources/gui/help
