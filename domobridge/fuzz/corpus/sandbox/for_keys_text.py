for k in config:
    t = k
for ch in 'ab':
    t = ch
for i in 5:
    t = i
