// Exchange files (category, snippet, bundle, full backup) live in this folder.
