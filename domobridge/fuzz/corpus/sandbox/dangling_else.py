if config['title']:
    if config['views']:
        x = 1
else:
    x = 2
