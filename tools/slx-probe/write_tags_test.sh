#!/bin/sh
# slx-probe write-tags against Debian's tag tools: every fixture of
# testdata/tagwrite under every edit keeps its audio and reads back as edited.
# Usage: write_tags_test.sh PROBE TESTDATA_DIR [SHARD/SHARDS]
exec /usr/bin/python3 "$(dirname "$0")/write_tags_test.py" "$@"
