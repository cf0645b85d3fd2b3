#!/usr/bin/env python3
"""Writes a configuration file with N snippets spread over several categories, for benchmarks."""
import json
import random
import sys

def main():
    count = int(sys.argv[1])
    path = sys.argv[2]
    rng = random.Random(42)
    words = ["ticket", "reply", "Grüße", "status", "customer", "résumé", "invoice", "refund",
             "escalate", "priority", "Ωmega", "follow-up", "thanks", "meeting", "🎫", "schedule"]
    cats = []
    per = max(1, count // 10)
    names = ["🎫 Tickets", "✉️ Emails", "🔐 Credentials"] + [f"Work {i}" for i in range(1, 8)]
    made = 0
    for name in names:
        snippets = []
        n = per if name != names[-1] else count - made
        for i in range(n):
            label = " ".join(rng.choice(words) for _ in range(rng.randint(1, 4))) + f" {i}"
            text = " ".join(rng.choice(words) for _ in range(rng.randint(6, 30)))
            snippets.append({"label": label, "text": text, "favorite": rng.random() < 0.02,
                             "action_mode": None, "archived": False})
        made += n
        mode = "copyonly" if name.startswith("🔐") else "autopaste"
        cats.append({"name": name, "mode": mode, "sort_mode": "manual", "snippets": snippets})
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"categories": cats}, f, ensure_ascii=False, indent=4)

if __name__ == "__main__":
    main()
