#!/usr/bin/env bash
# Every label of the program is a TextLabel (app/core/panels/text_label.h), whose text is always plain
# and never read as markup, and no widget is told to read its text as rich text: this names each
# line under app/ that makes a QLabel of its own, derives from QLabel or sets a text format other
# than plain, and fails when there is any. (Rich text the program writes itself from escaped parts,
# such as the receipt's page, goes to a QTextDocument, not to a label.)
#   scripts/check_labels.sh
set -euo pipefail
cd "$(dirname "$0")/.."

found=$(grep -rnE '(new QLabel\b|public QLabel\b|: QLabel\(|setTextFormat\(Qt::(RichText|AutoText|MarkdownText))' app \
          --include='*.cpp' --include='*.h' \
        | grep -vE '^app/core/panels/text_label\.(h|cpp):' \
        | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
if [ -n "$found" ]; then
  echo "Use TextLabel (core/panels/text_label.h) for these labels:"
  echo "$found"
  exit 1
fi
