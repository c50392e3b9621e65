for v in config['views']:
    for c in v['cards']:
        if c['type'] == 'tile':
            c['color'] = 'red'
        elif 'content' in c:
            c['content'] = c['content'].upper()
        else:
            del c['type']
