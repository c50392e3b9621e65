for c in config['views'][0]['cards']:
    c['x'] = 1
    config['views'][0]['cards'].append({})
